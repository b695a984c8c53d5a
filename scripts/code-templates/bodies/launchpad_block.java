package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvent;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.entity.Entity;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        Entity entity = event.getEntity();
        if (!entity.onGround() || entity.isSpectator()) {
            return;
        }
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(entity.level().getBlockState(entity.blockPosition().below()).getBlock());
        if (!blockKey.toString().equals({{BLOCK}})) {
            return;
        }
        // Motion is set on both sides so that a player's own client launches at once.
        Vec3 look = entity.getLookAngle();
        Vec3 forward = new Vec3(look.x, 0.0, look.z);
        if (forward.lengthSqr() > 1.0E-4) {
            forward = forward.normalize().scale({{HORIZONTALFORCE}});
        }
        entity.setDeltaMovement(forward.x, {{VERTICALFORCE}}, forward.z);
        entity.hurtMarked = true;
        entity.fallDistance = 0.0F;
        if (entity.level() instanceof ServerLevel serverLevel) {
            SoundEvent sound = @regGet(BuiltInRegistries.SOUND_EVENT, ResourceLocation.parse({{SOUND}}));
            if (sound != null) {
                serverLevel.playSound(null, entity.blockPosition(), sound, SoundSource.BLOCKS, 1.0F, 1.0F);
            }
        }
    }
}
