package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.level.Level;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingDeathEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onDeath(LivingDeathEvent event) {
        LivingEntity entity = event.getEntity();
        if (!(entity.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        if (!BuiltInRegistries.ENTITY_TYPE.getKey(entity.getType()).toString().equals({{ENTITY}})) {
            return;
        }
        Level.ExplosionInteraction interaction = {{DESTROYBLOCKS}} ? Level.ExplosionInteraction.MOB : Level.ExplosionInteraction.NONE;
        serverLevel.explode(entity, entity.getX(), entity.getY(), entity.getZ(), (float) {{POWER}}, {{SPAWNFIRE}}, interaction);
    }
}
