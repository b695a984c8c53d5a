package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.EquipmentSlot;
import net.minecraft.world.entity.item.ItemEntity;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.PlayerTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onPlayerTick(PlayerTickEvent.Post event) {
        Player player = event.getEntity();
        if (!(player.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        ItemStack held = player.getMainHandItem();
        if (!BuiltInRegistries.ITEM.getKey(held.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        int radius = {{RADIUS}};
        double speed = {{PULLSPEED}};
        boolean pulled = false;
        for (ItemEntity drop : serverLevel.getEntitiesOfClass(ItemEntity.class, player.getBoundingBox().inflate(radius))) {
            Vec3 toPlayer = player.position().add(0.0, 0.5, 0.0).subtract(drop.position());
            if (toPlayer.lengthSqr() < 0.25) {
                continue;
            }
            drop.setDeltaMovement(toPlayer.normalize().scale(speed));
            drop.hurtMarked = true;
            pulled = true;
        }
        int wear = {{DURABILITYLOSS}};
        if (pulled && wear > 0 && player.tickCount % 20 == 0 && held.isDamageableItem()) {
            held.hurtAndBreak(wear, player, EquipmentSlot.MAINHAND);
        }
    }
}
